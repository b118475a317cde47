// Starting and ending the helper threads.
#pragma once

// n search threads in all (the main thread included), at most 32; prints a
// line per thread started or ended
void init_smp(int n);
int get_number_of_cpus();
