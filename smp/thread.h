// Starting and ending the helper threads, and the idle loop they wait in.
#pragma once

struct PROCESSOR;

// n search threads in all (the main thread included), at most 32; prints a
// line per thread started or ended
void init_smp(int n);
int get_number_of_cpus();
// Waits while the processor sleeps or is idle. False when told to leave: its
// state is then back at running, and the caller returns from search()
// without touching the processor again.
bool idle_loop(PROCESSOR& proc);
