// Games between Korvane and a UCI peer, both driven by the npm package node-uci
// (a UCI client library), the rules refereed by chess.js, the clocks kept
// here: what goes wrong under this client (illegal moves, time forfeits,
// crashes, hangs) and the score. Each opening is played twice, colours
// swapped; both engines start afresh for every game.
// Run through bench/uci_node_match.sh, which sets the paths.
'use strict';
const fs = require('fs');
const { Engine } = require(process.env.NODE_UCI);
const { Chess } = require(process.env.CHESS_JS);

const arg = (name, dflt) => {
    const i = process.argv.indexOf(`--${name}`);
    return i > 0 ? process.argv[i + 1] : dflt;
};
const games = Number(arg('games', 100));
const [baseS, incS] = arg('tc', '2+0.02').split('+').map(Number);
const margin = Number(arg('margin', 50));
const maxPlies = Number(arg('max-plies', 600));
const pgnFile = arg('pgn', 'games.pgn');
const engineDir = arg('engine-dir', '.');
const peerCmd = arg('peer', '/usr/games/toga2');
const peerOpts = (arg('peer-opts', 'Hash=4,OwnBook=false') || '').split(',').filter(Boolean).map((o) => o.split('='));
const openings = fs.readFileSync(arg('openings'), 'utf8').split('\n')
    .map((l) => l.replace(/#.*/, '').trim()).filter(Boolean)
    .map((l) => {
        const f = l.split(/\s+/);
        const h = /hmvc (\d+)/.exec(l), n = /fmvn (\d+)/.exec(l);
        return `${f[0]} ${f[1]} ${f[2]} ${f[3]} ${h ? h[1] : 0} ${n ? n[1] : 1}`;
    });

const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;

// starts an engine; node-uci spawns in the current folder, which Korvane
// reads its korvane.ini from
async function start(cmd, dir, opts) {
    const here = process.cwd();
    process.chdir(dir);
    const e = new Engine(cmd);
    try {
        await e.init();
    } finally {
        process.chdir(here);
    }
    for (const [k, v] of opts) await e.setoption(k, v);
    await e.isready();
    await e.ucinewgame();
    await e.isready();
    return e;
}

function stopEngine(e) {
    if (!e || !e.proc) return Promise.resolve();
    const p = e.proc;
    return new Promise((res) => {
        const t = setTimeout(() => { try { process.kill(p.pid, 'SIGKILL'); } catch (x) { /* gone */ } res(); }, 2000);
        p.once('close', () => { clearTimeout(t); res(); });
        try { e.write('quit'); } catch (x) { /* pipe closed */ }
    });
}

const tally = { w: 0, d: 0, l: 0, illegal: [0, 0], forfeit: [0, 0], crash: [0, 0], hang: [0, 0], reasons: {} };

async function playGame(n) {
    const fen = openings[Math.floor(n / 2) % openings.length];
    const korvaneWhite = (n % 2) === 0;
    const game = new Chess(fen);
    const names = korvaneWhite ? ['Korvane', 'peer'] : ['peer', 'Korvane'];
    const clock = { w: baseS * 1000, b: baseS * 1000 };
    const moves = [];
    let engines = [null, null];   // [Korvane, peer]
    let result = null, reason = '';
    const lose = (side, why, who, kind) => {
        result = side === 'w' ? '0-1' : '1-0';
        reason = `${names[side === 'w' ? 0 : 1]} ${why}`;
        tally[kind][who]++;
    };
    try {
        engines[0] = await start(process.env.ENGINE, engineDir, []);   // as its korvane.ini says
    } catch (e) {
        tally.crash[0]++;
        return { fen, result: korvaneWhite ? '0-1' : '1-0', reason: `Korvane failed to start: ${e}`, moves, names };
    }
    try {
        engines[1] = await start(peerCmd, '/tmp', peerOpts);
    } catch (e) {
        await stopEngine(engines[0]);
        return null;   // a peer that cannot start spoils no Korvane figure
    }
    while (!result) {
        if (game.isGameOver() || moves.length >= maxPlies) {
            result = game.isCheckmate() ? (game.turn() === 'w' ? '0-1' : '1-0') : '1/2-1/2';
            reason = game.isCheckmate() ? 'mate' : game.isStalemate() ? 'stalemate' : game.isThreefoldRepetition() ? 'repetition'
                : game.isInsufficientMaterial() ? 'insufficient material' : game.isDrawByFiftyMoves() ? 'fifty moves' : 'ply limit';
            break;
        }
        const side = game.turn();
        const who = (side === 'w') === korvaneWhite ? 0 : 1;
        const e = engines[who];
        let r;
        const t0 = process.hrtime.bigint();
        try {
            await e.position(fen, moves);
            const limit = clock[side] + 5000;
            let timer;
            r = await Promise.race([
                e.go({ wtime: Math.max(1, Math.round(clock.w)), btime: Math.max(1, Math.round(clock.b)),
                    winc: Math.round(incS * 1000), binc: Math.round(incS * 1000) }),
                new Promise((res) => { timer = setTimeout(() => res(null), limit); }),
            ]);
            clearTimeout(timer);
        } catch (x) {
            lose(side, 'crashed or closed its pipes', who, 'crash');
            break;
        }
        const t = ms(t0);
        if (!r) {
            lose(side, 'hung (no bestmove)', who, 'hang');
            break;
        }
        clock[side] -= t;
        if (clock[side] < -margin) {
            lose(side, `lost on time (${(-clock[side]).toFixed(0)} ms over)`, who, 'forfeit');
            break;
        }
        clock[side] += incS * 1000;
        const m = r.bestmove;
        let ok = null;
        try {
            ok = m && game.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
        } catch (x) {
            ok = null;
        }
        if (!ok) {
            lose(side, `played an illegal move ${m}`, who, 'illegal');
            break;
        }
        moves.push(m);
    }
    await Promise.all(engines.map(stopEngine));
    return { fen, result, reason, moves, names };
}

async function main() {
    fs.writeFileSync(pgnFile, '');
    let played = 0;
    for (let n = 0; n < games; n++) {
        const g = await playGame(n);
        if (!g) { console.error(`game ${n + 1}: the peer did not start; skipped`); continue; }
        played++;
        const kvWhite = g.names[0] === 'Korvane';
        if (g.result === '1/2-1/2') tally.d++;
        else if ((g.result === '1-0') === kvWhite) tally.w++;
        else tally.l++;
        const why = g.reason.replace(/ \(.*\)| [a-h][1-8][a-h][1-8].*$/, '');
        tally.reasons[why] = (tally.reasons[why] || 0) + 1;
        const head = `[Event "node-uci match"]\n[Round "${n + 1}"]\n[White "${g.names[0]}"]\n[Black "${g.names[1]}"]\n` +
            `[Result "${g.result}"]\n[FEN "${g.fen}"]\n[SetUp "1"]\n[Termination "${g.reason}"]\n\n`;
        fs.appendFileSync(pgnFile, `${head}${g.moves.join(' ')} {${g.reason}} ${g.result}\n\n`);
        if (process.env.VERBOSE) console.error(`game ${n + 1}: ${g.result} ${g.reason}, ${g.moves.length} plies`);
    }
    const n = tally.w + tally.d + tally.l;
    const score = n ? (tally.w + tally.d / 2) / n : 0;
    console.log(`reasons: ${Object.entries(tally.reasons).map(([k, v]) => `${v} ${k}`).join(', ')}`);
    console.log(`Korvane (node-uci) vs ${peerCmd}: ${tally.w}-${tally.d}-${tally.l} (W-D-L), score ${(100 * score).toFixed(1)}%, ${played} games;` +
        ` illegal moves ${tally.illegal[0]}/${tally.illegal[1]}, time forfeits ${tally.forfeit[0]}/${tally.forfeit[1]},` +
        ` crashes ${tally.crash[0]}/${tally.crash[1]}, hangs ${tally.hang[0]}/${tally.hang[1]} (Korvane/peer)`);
}

main().catch((e) => {
    console.error('node-uci match failed:', e);
    process.exit(1);
});
