"""An engine process for the bench scripts: lines written to its standard
input, its output lines read by a thread so that a wait can time out."""
import queue
import subprocess
import threading
import time


class Engine:
    def __init__(self, cmd, cwd, stderr=subprocess.DEVNULL, timeout=300):
        self.p = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=stderr, text=True, bufsize=1)
        self.timeout = timeout
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(l.rstrip("\n")) for l in self.p.stdout],
                         daemon=True).start()

    def send(self, s):
        self.p.stdin.write(s + "\n")
        self.p.stdin.flush()

    # the first line that pred accepts; None on the timeout or when the engine has gone
    def wait(self, pred, timeout=None):
        end = time.time() + (self.timeout if timeout is None else timeout)
        while time.time() < end:
            try:
                l = self.lines.get(timeout=0.5)
            except queue.Empty:
                if self.p.poll() is not None:
                    return None
                continue
            if pred(l):
                return l
        return None

    def quit(self):
        self.send("quit")
        try:
            self.p.wait(120)
        except subprocess.TimeoutExpired:
            self.p.kill()
        return self.p.returncode
