// Korvane driven by the npm package node-uci (a UCI client library): a few
// searches under different limits, an endless search ended by "stop", and a
// short game on the clock with every move checked by chess.js.
// Run through bench/uci_node.sh, which installs node-uci and sets the paths.
'use strict';
const { Engine } = require(process.env.NODE_UCI);
const { Chess } = require(process.env.CHESS_JS);

const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;
const last = (info, key) => info.filter((i) => i[key] !== undefined).pop();

async function main() {
    const engine = new Engine(process.env.ENGINE);
    let t0 = process.hrtime.bigint();
    await engine.init();
    console.log(`handshake: ${engine.id.name} by ${engine.id.author}, ${engine.options.size} options, ${ms(t0).toFixed(0)} ms`);
    await engine.setoption('OwnBook', 'false');
    await engine.setoption('Hash', '32');
    await engine.isready();

    const fen = 'r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3';
    const searches = [
        { name: 'depth 10', multipv: 1, go: { depth: 10 } },
        { name: 'nodes 200000', multipv: 1, go: { nodes: 200000 } },
        { name: 'movetime 1000', multipv: 1, go: { movetime: 1000 } },
        { name: 'depth 8, MultiPV 3', multipv: 3, go: { depth: 8 } },
        { name: 'clock 5 s + 0.1 s', multipv: 1, go: { wtime: 5000, btime: 5000, winc: 100, binc: 100 } },
    ];
    console.log('search                 ms   depth  nodes      nps       score      bestmove  lines/iteration');
    for (const s of searches) {
        await engine.setoption('MultiPV', String(s.multipv));
        await engine.position(fen);
        t0 = process.hrtime.bigint();
        const r = await engine.go(s.go);
        const t = ms(t0);
        const withScore = r.info.filter((i) => i.score && i.pv);
        const top = withScore.pop() || {};
        const depth = top.depth;
        const lines = new Set(r.info.filter((i) => i.depth === depth && i.multipv && i.pv).map((i) => i.multipv)).size;
        const fin = last(r.info, 'nodes') || {};
        console.log(`${s.name.padEnd(20)} ${t.toFixed(0).padStart(6)} ${String(depth).padStart(6)} ${String(fin.nodes).padStart(9)}` +
            ` ${String(fin.nps).padStart(9)}  ${(top.score ? top.score.unit + ' ' + top.score.value : '-').padEnd(10)} ${String(r.bestmove).padEnd(9)} ${lines}`);
    }
    await engine.setoption('MultiPV', '1');

    // UCI_ShowWDL: "wdl W D L" after each score must leave the other fields as the parser reads them
    for (const wdl of ['false', 'true']) {
        await engine.setoption('UCI_ShowWDL', wdl);
        await engine.position(fen);
        const r = await engine.go({ depth: 10 });
        const scored = r.info.filter((i) => i.score);
        const whole = scored.filter((i) => ['cp', 'mate'].includes(i.score.unit) && Number.isFinite(i.score.value) &&
            Number.isFinite(i.depth) && Number.isFinite(i.nodes) && Number.isFinite(i.time) && typeof i.pv === 'string' &&
            /^[a-h][1-8][a-h][1-8]/.test(i.pv) && !/wdl/.test(i.pv));
        const top = scored[scored.length - 1] || {};
        console.log(`UCI_ShowWDL ${wdl}: ${r.info.length} info lines, ${scored.length} with a score, ${whole.length} of them` +
            ` with score, depth, nodes, time and a pv read whole; last: depth ${top.depth} score` +
            ` ${top.score ? top.score.unit + ' ' + top.score.value : '-'} pv ${top.pv}; fields ${Object.keys(top).join(',')}`);
    }
    await engine.setoption('UCI_ShowWDL', 'false');

    // endless search, stopped from outside
    await engine.position('startpos', ['e2e4', 'c7c5']);
    t0 = process.hrtime.bigint();
    const em = engine.goInfinite();
    let infos = 0;
    em.on('data', () => infos++);
    await new Promise((res) => setTimeout(res, 1500));
    const st = await engine.stop();
    console.log(`go infinite + stop after 1500 ms: bestmove ${st.bestmove} ${st.ponder ? 'ponder ' + st.ponder : ''}, ${infos} info lines, ${ms(t0).toFixed(0)} ms`);

    // a short game against itself on a 10 s + 0.1 s clock
    const game = new Chess();
    const moves = [];
    const clock = { w: 10000, b: 10000 };
    let illegal = 0;
    let longest = 0;
    await engine.ucinewgame();
    while (!game.isGameOver() && moves.length < 60) {
        await engine.position('startpos', moves);
        const side = game.turn();
        t0 = process.hrtime.bigint();
        const r = await engine.go({ wtime: Math.round(clock.w), btime: Math.round(clock.b), winc: 100, binc: 100 });
        const t = ms(t0);
        longest = Math.max(longest, t);
        clock[side] += 100 - t;
        const m = r.bestmove;
        let ok = null;
        try {
            ok = game.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
        } catch (e) {
            ok = null;
        }
        if (!ok) {
            illegal++;
            console.log(`illegal move ${m} after ${moves.join(' ')}`);
            break;
        }
        if (clock[side] < 0) console.log(`${side} lost on time after ${moves.length} plies`);
        moves.push(m);
    }
    const end = game.isCheckmate() ? 'mate' : game.isDraw() ? 'draw' : game.isGameOver() ? 'over' : 'stopped at 60 plies';
    console.log(`game: ${moves.length} plies (${end}), illegal ${illegal}, longest move ${longest.toFixed(0)} ms, clocks left w ${clock.w.toFixed(0)} b ${clock.b.toFixed(0)} ms`);
    console.log(`moves: ${moves.join(' ')}`);
    await engine.quit();
}

main().catch((e) => {
    console.error('node-uci run failed:', e);
    process.exit(1);
});
