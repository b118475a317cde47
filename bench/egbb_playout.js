#!/usr/bin/env node
// Plays won bitbase endings out with the engine on both sides and judges
// every move twice: chess.js for the rules (mate, stalemate, repetition,
// fifty moves), the bitbase referee for the value (the winner may never let
// the win slip). Prints per material: positions, converted, plies used
// against the shortest mate, and every failure with its FEN.
//   egbb_playout.js --engine BIN --dir RUN --referee BIN --library LIB
//                   --positions FILE [--jobs N] [--limit "st 1"] [--verbose] [--log FILE]
// FILE: one position a line, "MATERIAL SOURCE FEN".
'use strict';

const { Lines } = require('./lines');
const fs = require('fs');
const path = require('path');

const opts = { jobs: 2, limit: 'st 1', verbose: false, moveTimeout: 60 };
for (let i = 2; i < process.argv.length; i++) {
    const a = process.argv[i];
    const key = a.replace(/^--/, '').replace(/-(\w)/g, (_, c) => c.toUpperCase());
    if (key === 'verbose') opts.verbose = true;
    else opts[key] = process.argv[++i];
}
for (const k of ['engine', 'dir', 'referee', 'library', 'positions']) {
    if (!opts[k]) {
        console.error(`egbb_playout: --${k} missing`);
        process.exit(2);
    }
}
const vendor = opts.vendor || path.join(__dirname, '..', '..', 'shared', 'tools', 'vendor', 'chess.js');
const { Chess } = require(vendor);
const EGBB_WIN = 15000, EGBB_PLY = 40, NO_ANSWER = 99999;

async function startEngine() {
    const e = new Lines(opts.engine, [], opts.dir);
    e.log = opts.log;
    e.send('xboard');
    e.send('protover 2');
    if (!(await e.expect(/^feature done=1/, 60))) throw new Error('engine did not start');
    // the loser plays on to the mate instead of resigning
    for (const l of ['easy', 'resign 30000', opts.limit]) e.send(l);
    return e;
}

async function startReferee() {
    const r = new Lines(opts.referee, [opts.library, 'probe'], process.cwd());
    r.probe = async (fen) => {
        r.send(fen);
        const line = await r.expect(/^-?\d+$/, 30);
        if (line === null) throw new Error('referee died');
        return parseInt(line, 10);
    };
    return r;
}

// plies to mate for the side to move's winner, from a value on the library's scale
const pliesToMate = (v) => (EGBB_WIN - Math.abs(v)) / EGBB_PLY;

async function play(engine, referee, pos) {
    const board = new Chess(pos.fen);
    const start = await referee.probe(pos.fen);
    if (start === NO_ANSWER || start === 0) return { ok: false, why: `referee: not a win (${start})` };
    const winner = start > 0 ? board.turn() : board.turn() === 'w' ? 'b' : 'w';
    const result = { ok: false, plies: 0, shortest: pliesToMate(start), winner };
    // the last game's result lines come right behind its last move
    await new Promise((resolve) => setTimeout(resolve, 50));
    engine.queue.length = 0;
    engine.send('new');
    engine.send('force');
    engine.send(`setboard ${pos.fen}`);
    for (;;) {
        if (board.isCheckmate()) {
            result.ok = board.turn() !== winner;
            if (!result.ok) result.why = 'the winner got mated';
            return result;
        }
        if (board.isStalemate()) return { ...result, why: 'stalemate' };
        if (board.isDrawByFiftyMoves()) return { ...result, why: 'fifty-move rule' };
        if (board.isThreefoldRepetition()) return { ...result, why: 'threefold repetition' };
        if (board.isInsufficientMaterial()) return { ...result, why: 'insufficient material' };
        const before = board.fen();
        engine.send('go');
        const line = await engine.expect(/^(move \S+|resign|no moves|1-0|0-1|1\/2-1\/2|Error)/, opts.moveTimeout);
        if (line === null) return { ...result, why: `no move in ${opts.moveTimeout} s`, at: before, restart: true };
        const m = /^move (\S+)$/.exec(line);
        if (!m) return { ...result, why: `engine said "${line}"`, at: before };
        const text = m[1];
        let played;
        try {
            played = board.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] && text[4].toLowerCase() });
        } catch (e) {
            played = null;
        }
        if (!played) return { ...result, why: `illegal move ${text}`, at: before };
        result.plies++;
        const v = await referee.probe(board.fen());
        // a mate on the board is the library's "mated now"
        const stillWon = board.turn() === winner ? v > 0 : v < 0;
        if (v === NO_ANSWER || !stillWon) {
            return { ...result, why: `${text} throws the win away (value ${v} after it)`, at: before };
        }
    }
}

async function worker(queue, results) {
    let engine = await startEngine();
    const referee = await startReferee();
    try {
        while (queue.length) {
            const pos = queue.shift();
            const r = await play(engine, referee, pos);
            results.push({ pos, r });
            if (opts.verbose) {
                const tail = r.ok ? '' : ` FAIL ${r.why}${r.at ? ' at ' + r.at : ''}`;
                console.error(`${pos.material} ${pos.source} ${pos.fen}: ${r.plies} plies (shortest ${r.shortest})${tail}`);
            }
            if (r.restart || engine.dead) {
                engine.kill();
                engine = await startEngine();
            }
        }
    } finally {
        engine.send('quit');
        referee.proc.stdin.end();
        setTimeout(() => {
            engine.kill();
            referee.kill();
        }, 2000).unref();
    }
}

async function main() {
    const queue = [];
    for (const line of fs.readFileSync(opts.positions, 'utf8').split('\n')) {
        const f = line.trim().split(/\s+/);
        if (f.length < 6) continue;
        let fen = f.slice(2).join(' ');
        if (fen.split(' ').length === 4) fen += ' 0 1';
        queue.push({ material: f[0], source: f[1], fen });
    }
    const results = [];
    const jobs = Math.max(1, parseInt(opts.jobs, 10) || 1);
    const t0 = Date.now();
    await Promise.all(Array.from({ length: Math.min(jobs, queue.length) }, () => worker(queue, results)));

    const by = new Map();
    for (const { pos, r } of results) {
        const s = by.get(pos.material) || { n: 0, ok: 0, plies: 0, shortest: 0, longest: 0, fails: [] };
        s.n++;
        if (r.ok) {
            s.ok++;
            s.plies += r.plies;
            s.shortest += r.shortest;
            s.longest = Math.max(s.longest, r.plies);
        } else {
            s.fails.push(`${pos.material} ${pos.source} ${pos.fen}: ${r.why}${r.at ? ' at ' + r.at : ''}`);
        }
        by.set(pos.material, s);
    }
    console.log(`limit "${opts.limit}", ${jobs} jobs, ${((Date.now() - t0) / 1000).toFixed(0)} s`);
    console.log('material  positions  converted  plies/mate  shortest/mate  longest  failures');
    let total = 0, okTotal = 0;
    for (const [m, s] of [...by.entries()].sort()) {
        total += s.n;
        okTotal += s.ok;
        const avg = (x) => (s.ok ? (x / s.ok).toFixed(1) : '-');
        console.log(
            `${m.padEnd(8)}  ${String(s.n).padStart(9)}  ${String(s.ok).padStart(9)}  ${avg(s.plies).padStart(10)}  ` +
                `${avg(s.shortest).padStart(13)}  ${String(s.longest).padStart(7)}  ${String(s.fails.length).padStart(8)}`,
        );
    }
    console.log(`all       ${String(total).padStart(9)}  ${String(okTotal).padStart(9)}`);
    for (const s of by.values()) for (const f of s.fails) console.log(`failure: ${f}`);
    process.exitCode = okTotal === total ? 0 : 1;
}

main().catch((e) => {
    console.error(`egbb_playout: ${e.message}`);
    process.exit(2);
});
