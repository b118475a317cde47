#!/usr/bin/env node
// Won Syzygy endings played out by the engine against itself, with only the
// Syzygy tables loaded. Positions are random placements (either colour
// strong, the strong side to move) that Debian's fathom calls won. chess.js
// keeps the rules (mate, stalemate, repetition, fifty moves); fathom judges
// every move of the winner, which may never let the win go, not even to a
// win the fifty-move rule spoils.
// Prints per material: games, won, plies to the first zeroing move (capture,
// pawn move or mate) against the start position's DTZ, plies to mate, the
// highest fifty-move count reached, and every failure with its FEN.
//   syzygy_playout.js --engine BIN --tables DIR --vendor CHESS_JS
//                     [--count N] [--jobs N] [--limit "st 1"] [--seed N]
//                     [--materials KQvKR,KRvKB,KBNvK] [--verbose]
'use strict';

const { execFileSync } = require('child_process');
const { Lines } = require('./lines');
const fs = require('fs');
const os = require('os');
const path = require('path');

const opts = { count: 34, jobs: 3, limit: 'st 1', seed: 1, materials: 'KQvKR,KRvKB,KBNvK', moveTimeout: 60 };
for (let i = 2; i < process.argv.length; i++) {
    const key = process.argv[i].replace(/^--/, '').replace(/-(\w)/g, (_, c) => c.toUpperCase());
    if (key === 'verbose') opts.verbose = true;
    else opts[key] = process.argv[++i];
}
for (const k of ['engine', 'tables', 'vendor']) {
    if (!opts[k]) {
        console.error(`syzygy_playout: --${k} missing`);
        process.exit(2);
    }
}
const { Chess } = require(opts.vendor);

// the side to move's value and distance to zeroing, by fathom
function fathom(fen) {
    const out = execFileSync('/usr/games/fathom', [`--path=${opts.tables}`, fen], { encoding: 'utf8' });
    const wdl = /\[WDL "([^"]+)"\]/.exec(out);
    const dtz = /\[DTZ "(-?\d+)"\]/.exec(out);
    return { wdl: wdl ? wdl[1] : '?', dtz: dtz ? parseInt(dtz[1], 10) : 0 };
}

// a small fixed-seed generator (mulberry32)
function rng(seed) {
    let a = seed >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

const FILES = 'abcdefgh';
const sqName = (s) => FILES[s % 8] + String(1 + Math.floor(s / 8));

function randomWon(material, rand) {
    const [strong, weak] = material.split('v');
    for (;;) {
        const whiteStrong = rand() < 0.5;
        const board = Array(64).fill(null);
        const men = [...strong].map((c) => (whiteStrong ? c : c.toLowerCase()))
            .concat([...weak].map((c) => (whiteStrong ? c.toLowerCase() : c)));
        let ok = true;
        for (const m of men) {
            let s, tries = 0;
            do s = Math.floor(rand() * 64);
            while ((board[s] || ('Pp'.includes(m) && (s < 8 || s >= 56))) && ++tries < 100);
            if (board[s]) ok = false;
            board[s] = m;
        }
        if (!ok) continue;
        let fen = '';
        for (let r = 7; r >= 0; r--) {
            let empty = 0;
            for (let f = 0; f < 8; f++) {
                const m = board[r * 8 + f];
                if (!m) empty++;
                else {
                    if (empty) fen += empty;
                    empty = 0;
                    fen += m;
                }
            }
            if (empty) fen += empty;
            if (r) fen += '/';
        }
        const turn = whiteStrong ? 'w' : 'b';
        fen += ` ${turn} - - 0 1`;
        let chess;
        try {
            chess = new Chess(fen);
        } catch (e) {
            continue;
        }
        // the side not to move may not be in check
        const other = turn === 'w' ? 'b' : 'w';
        const king = sqName(board.indexOf(other === 'w' ? 'K' : 'k'));
        if (chess.isAttacked(king, turn) || chess.isGameOver()) continue;
        const v = fathom(fen);
        if (v.wdl === 'Win') return { material, fen, dtz: v.dtz };
    }
}

async function startEngine(dir) {
    const e = new Lines(opts.engine, [], dir);
    e.send('xboard');
    e.send('protover 2');
    if (!(await e.expect(/^feature done=1/, 60))) throw new Error('engine did not start');
    for (const l of ['easy', 'resign 30000']) e.send(l);
    return e;
}

async function play(engine, pos) {
    const board = new Chess(pos.fen);
    const winner = board.turn();
    const r = { ok: false, plies: 0, zeroing: 0, maxFifty: 0 };
    await new Promise((resolve) => setTimeout(resolve, 50));
    engine.queue.length = 0;
    engine.send('new');
    engine.send('force');
    engine.send(`setboard ${pos.fen}`);
    engine.send(opts.limit);
    for (;;) {
        if (board.isCheckmate()) {
            r.ok = board.turn() !== winner;
            if (!r.ok) r.why = 'the winner got mated';
            if (!r.zeroing) r.zeroing = r.plies;
            return r;
        }
        if (board.isStalemate()) return { ...r, why: 'stalemate' };
        if (board.isDrawByFiftyMoves()) return { ...r, why: 'fifty-move rule' };
        if (board.isThreefoldRepetition()) return { ...r, why: 'threefold repetition' };
        if (board.isInsufficientMaterial()) return { ...r, why: 'insufficient material' };
        const before = board.fen();
        engine.send('go');
        const line = await engine.expect(/^(move \S+|resign|no moves|1-0|0-1|1\/2-1\/2|Error)/, opts.moveTimeout);
        engine.send('force');
        if (line === null) return { ...r, why: `no move in ${opts.moveTimeout} s`, at: before, restart: true };
        const m = /^move (\S+)$/.exec(line);
        if (!m) return { ...r, why: `engine said "${line}"`, at: before };
        const text = m[1];
        const mover = board.turn();
        let played;
        try {
            played = board.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] && text[4].toLowerCase() });
        } catch (e) {
            played = null;
        }
        if (!played) return { ...r, why: `illegal move ${text}`, at: before };
        r.plies++;
        if (!r.zeroing && (played.captured || played.piece === 'p')) r.zeroing = r.plies;
        const fifty = parseInt(board.fen().split(' ')[4], 10);
        r.maxFifty = Math.max(r.maxFifty, fifty);
        if (mover === winner && !board.isCheckmate()) {
            const v = fathom(board.fen());
            if (v.wdl !== 'Loss') return { ...r, why: `${text} lets the win go (${v.wdl} after it)`, at: before };
        }
    }
}

async function worker(queue, results) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'syzygy-playout-'));
    fs.mkdirSync(path.join(dir, 'log'));
    fs.writeFileSync(path.join(dir, 'korvane.ini'),
        `ht 64\nmt 1\nlog off\negbb_path ./none/\nsyzygy_path ${opts.tables}\n`);
    let engine = await startEngine(dir);
    try {
        while (queue.length) {
            const pos = queue.shift();
            const r = await play(engine, pos);
            results.push({ pos, r });
            if (opts.verbose) {
                const tail = r.ok ? '' : ` FAIL ${r.why}${r.at ? ' at ' + r.at : ''}`;
                console.error(`${pos.material} ${pos.fen}: dtz ${pos.dtz}, zeroing after ${r.zeroing}, ${r.plies} plies, fifty up to ${r.maxFifty}${tail}`);
            }
            if (r.restart || engine.dead) {
                engine.kill();
                engine = await startEngine(dir);
            }
        }
    } finally {
        engine.send('quit');
        setTimeout(() => {
            engine.kill();
            fs.rmSync(dir, { recursive: true, force: true });
        }, 2000).unref();
    }
}

async function main() {
    const rand = rng(parseInt(opts.seed, 10));
    const queue = [];
    for (const m of opts.materials.split(','))
        for (let i = 0; i < parseInt(opts.count, 10); i++) queue.push(randomWon(m, rand));
    const results = [];
    const jobs = Math.max(1, parseInt(opts.jobs, 10) || 1);
    const t0 = Date.now();
    console.log(`${queue.length} positions, limit "${opts.limit}", ${jobs} jobs`);
    await Promise.all(Array.from({ length: Math.min(jobs, queue.length) }, () => worker(queue, results)));
    console.log(`${((Date.now() - t0) / 1000).toFixed(0)} s`);
    console.log('material  games  won  zeroing plies  start dtz  zeroing/dtz  plies to mate  longest  max fifty');
    let total = 0, won = 0;
    const fails = [];
    for (const m of opts.materials.split(',')) {
        const rs = results.filter((x) => x.pos.material === m);
        const ok = rs.filter((x) => x.r.ok);
        for (const x of rs) if (!x.r.ok) fails.push(`${m} ${x.pos.fen}: ${x.r.why}${x.r.at ? ' at ' + x.r.at : ''}`);
        const sum = (f) => ok.reduce((a, x) => a + f(x), 0);
        const avg = (f) => (ok.length ? (sum(f) / ok.length).toFixed(1) : '-');
        const ratio = sum((x) => x.pos.dtz) ? (sum((x) => x.r.zeroing) / sum((x) => x.pos.dtz)).toFixed(2) : '-';
        total += rs.length;
        won += ok.length;
        console.log(`${m.padEnd(8)}  ${String(rs.length).padStart(5)}  ${String(ok.length).padStart(3)}  ` +
            `${avg((x) => x.r.zeroing).padStart(13)}  ${avg((x) => x.pos.dtz).padStart(9)}  ${ratio.padStart(11)}  ` +
            `${avg((x) => x.r.plies).padStart(13)}  ${String(Math.max(0, ...ok.map((x) => x.r.plies))).padStart(7)}  ` +
            `${String(Math.max(0, ...rs.map((x) => x.r.maxFifty))).padStart(9)}`);
    }
    console.log(`all       ${String(total).padStart(5)}  ${String(won).padStart(3)}`);
    for (const f of fails) console.log(`failure: ${f}`);
    process.exitCode = won === total ? 0 : 1;
}

main().catch((e) => {
    console.error(`syzygy_playout: ${e.message}`);
    process.exit(2);
});
