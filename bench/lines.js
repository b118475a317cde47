// A child process read line by line, with waiting for a line that matches;
// shared by the playout scripts. Set .log to a file name to record both ways.
const fs = require('fs');
const { spawn } = require('child_process');

class Lines {
    constructor(cmd, args, cwd) {
        this.proc = spawn(cmd, args, { cwd, stdio: ['pipe', 'pipe', 'ignore'], detached: true });
        this.buf = '';
        this.queue = [];
        this.waiter = null;
        this.dead = false;
        this.proc.stdout.on('data', (d) => {
            this.buf += d.toString();
            let k;
            while ((k = this.buf.indexOf('\n')) >= 0) {
                const line = this.buf.slice(0, k).replace(/\r$/, '');
                if (this.log) fs.appendFileSync(this.log, line + '\n');
                this.queue.push(line);
                this.buf = this.buf.slice(k + 1);
            }
            this.wake();
        });
        this.proc.on('exit', () => {
            this.dead = true;
            this.wake();
        });
        this.proc.stdin.on('error', () => {});
    }
    send(line) {
        if (this.log) fs.appendFileSync(this.log, '> ' + line + '\n');
        if (!this.dead) this.proc.stdin.write(line + '\n');
    }
    wake() {
        if (this.waiter) {
            const w = this.waiter;
            this.waiter = null;
            w();
        }
    }
    // the first line matching re, or null on time-out or exit
    async expect(re, seconds) {
        const deadline = Date.now() + seconds * 1000;
        for (;;) {
            while (this.queue.length) {
                const line = this.queue.shift();
                if (re.test(line)) return line;
            }
            if (this.dead || Date.now() >= deadline) return null;
            await new Promise((resolve) => {
                const t = setTimeout(resolve, Math.max(1, deadline - Date.now()));
                this.waiter = () => {
                    clearTimeout(t);
                    resolve();
                };
            });
        }
    }
    kill() {
        try {
            process.kill(-this.proc.pid, 'SIGKILL');
        } catch (e) {
            /* already gone */
        }
    }
}

module.exports = { Lines };
