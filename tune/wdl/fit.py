#!/usr/bin/env python3
"""Fits the win/draw/loss model to self-play data.

Each line of the data is `FEN | score | result`: the search's score in
centipawns and the game's result (1.0, 0.5, 0.0), both from White's side.
The model, for a score s from one side's view with material m left
(the result from the same side):

    x = clamp(m, MATERIAL_LOW, MATERIAL_HIGH) / MATERIAL_NORM
    a = a0 + a1 x + a2 x^2          (the score at which a win is as likely as not)
    b = b0 + b1 x + b2 x^2          (how fast that changes with the score)
    W = 1 / (1 + exp((a - s) / b)),  L = 1 / (1 + exp((a + s) / b)),  D = 1 - W - L

m counts pawn 1, knight and bishop 3, rook 5, queen 9 for both sides. The
fit maximises the likelihood of the results over the positions, binned by
material and score, by damped Newton steps. Plain Python 3: no packages needed.

    python3 tune/wdl/fit.py DATA [--limit N]
"""

import argparse
import hashlib
import math
import sys

MATERIAL_LOW, MATERIAL_HIGH, MATERIAL_NORM = 10, 78, 58
SCORE_CLAMP = 2000   # the data's scores stop at 2999; past this the result is all but certain
SCORE_BIN = 10
VALUES = {'p': 1, 'n': 3, 'b': 3, 'r': 5, 'q': 9}


def material(fen):
    placement = fen.split(' ', 1)[0]
    return sum(VALUES.get(c.lower(), 0) for c in placement)


def read(path, limit):
    """Counts of (wins, draws, losses) by (material, score bin), and the data's size and hash."""
    cells = {}
    digest = hashlib.sha256()
    lines = 0
    with open(path, 'rb') as f:
        for raw in f:
            if limit and lines >= limit:
                break
            digest.update(raw)
            lines += 1
            parts = raw.decode().split('|')
            if len(parts) != 3:
                continue
            m = min(max(material(parts[0].strip()), MATERIAL_LOW), MATERIAL_HIGH)
            s = max(-SCORE_CLAMP, min(SCORE_CLAMP, int(parts[1])))
            s = SCORE_BIN * round(s / SCORE_BIN)
            r = parts[2].strip()
            k = 0 if r == '1.0' else 1 if r == '0.5' else 2
            c = cells.setdefault((m, s), [0, 0, 0])
            c[k] += 1
    return cells, lines, digest.hexdigest()


def sigmoid(z):
    if z >= 0:
        return 1.0 / (1.0 + math.exp(-z))
    e = math.exp(z)
    return e / (1.0 + e)


def model(p, m, s):
    x = min(max(m, MATERIAL_LOW), MATERIAL_HIGH) / MATERIAL_NORM
    a = p[0] + p[1] * x + p[2] * x * x
    b = p[3] + p[4] * x + p[5] * x * x
    return a, b, x


def probabilities(p, m, s):
    a, b, _ = model(p, m, s)
    w = sigmoid((s - a) / b)
    l = sigmoid((-s - a) / b)
    return w, max(1.0 - w - l, 1e-12), l


def loss_and_gradient(p, cells):
    """Mean negative log-likelihood per position and its gradient."""
    total = 0.0
    n = 0
    g = [0.0] * 6
    for (m, s), (nw, nd, nl) in cells.items():
        a, b, x = model(p, m, s)
        u, v = (s - a) / b, (-s - a) / b
        w, l = sigmoid(u), sigmoid(v)
        d = max(1.0 - w - l, 1e-12)
        total -= nw * math.log(max(w, 1e-12)) + nd * math.log(d) + nl * math.log(max(l, 1e-12))
        n += nw + nd + nl
        # derivatives of W and L by a and b
        dw_da, dl_da = -w * (1 - w) / b, -l * (1 - l) / b
        dw_db, dl_db = -w * (1 - w) * u / b, -l * (1 - l) * v / b
        ga = -(nw * dw_da / max(w, 1e-12) + nl * dl_da / max(l, 1e-12) - nd * (dw_da + dl_da) / d)
        gb = -(nw * dw_db / max(w, 1e-12) + nl * dl_db / max(l, 1e-12) - nd * (dw_db + dl_db) / d)
        for k, f in enumerate((1.0, x, x * x)):
            g[k] += ga * f
            g[3 + k] += gb * f
    return total / n, [v / n for v in g]


def solve(m, v):
    """x with m x = v (Gaussian elimination with pivoting)."""
    n = len(v)
    a = [row[:] + [v[i]] for i, row in enumerate(m)]
    for c in range(n):
        r = max(range(c, n), key=lambda i: abs(a[i][c]))
        a[c], a[r] = a[r], a[c]
        for i in range(c + 1, n):
            f = a[i][c] / a[c][c]
            for j in range(c, n + 1):
                a[i][j] -= f * a[c][j]
    x = [0.0] * n
    for i in reversed(range(n)):
        x[i] = (a[i][n] - sum(a[i][j] * x[j] for j in range(i + 1, n))) / a[i][i]
    return x


def fit(cells, steps):
    """Damped Newton steps, the Hessian from differences of the gradient."""
    # a plain start: a draw band of about a pawn, a slope of a pawn
    p = [100.0, 0.0, 0.0, 100.0, 0.0, 0.0]
    loss, g = loss_and_gradient(p, cells)
    damping = 1e-3
    for t in range(1, steps + 1):
        h = []
        for k in range(6):
            q = p[:]
            q[k] += 1e-3
            h.append([(gq - gp) / 1e-3 for gq, gp in zip(loss_and_gradient(q, cells)[1], g)])
        h = [[(h[i][j] + h[j][i]) / 2 for j in range(6)] for i in range(6)]
        while True:
            step = solve([[h[i][j] + (damping * h[i][i] if i == j else 0) for j in range(6)] for i in range(6)], g)
            q = [pk - sk for pk, sk in zip(p, step)]
            ok = all(model(q, m, 0)[1] > 1 for m in range(MATERIAL_LOW, MATERIAL_HIGH + 1))
            if ok:
                new_loss, new_g = loss_and_gradient(q, cells)
                if new_loss <= loss:
                    break
            damping *= 10
            if damping > 1e6:
                return p, loss
        done = loss - new_loss < 1e-9
        p, loss, g = q, new_loss, new_g
        damping = max(damping / 10, 1e-6)
        print(f'step {t}: log-loss {loss:.6f}', file=sys.stderr)
        if done:
            break
    return p, loss


def quality(p, cells):
    """Log-loss and Brier score of the model and of the constant baseline."""
    n = sum(sum(c) for c in cells.values())
    freq = [sum(c[k] for c in cells.values()) / n for k in range(3)]
    ll_m = ll_c = br_m = br_c = 0.0
    for (m, s), counts in cells.items():
        pm = probabilities(p, m, s)
        for k in range(3):
            if counts[k]:
                ll_m -= counts[k] * math.log(pm[k])
                ll_c -= counts[k] * math.log(freq[k])
            # Brier over the three outcomes: each position of outcome k adds sum_j (p_j - [j == k])^2
            for j in range(3):
                br_m += counts[k] * (pm[j] - (j == k)) ** 2
                br_c += counts[k] * (freq[j] - (j == k)) ** 2
    return ll_m / n, ll_c / n, br_m / n, br_c / n, freq, n


def table(p, cells):
    """Predicted against observed W/D/L (per mille) in bands of material and score."""
    rows = []
    for m_low, m_high in ((10, 25), (26, 50), (51, 78)):
        for s_low, s_high in ((-320, -280), (-120, -80), (-20, 20), (80, 120), (280, 320)):
            obs = [0, 0, 0]
            pred = [0.0, 0.0, 0.0]
            for (m, s), c in cells.items():
                if m_low <= m <= m_high and s_low <= s <= s_high:
                    pm = probabilities(p, m, s)
                    for k in range(3):
                        obs[k] += c[k]
                        pred[k] += sum(c) * pm[k]
            n = sum(obs)
            if n:
                rows.append((m_low, m_high, (s_low + s_high) // 2, n, [round(1000 * v / n) for v in pred],
                             [round(1000 * v / n) for v in obs]))
    return rows


def main():
    ap = argparse.ArgumentParser(description='Fits the win/draw/loss model to self-play data.')
    ap.add_argument('data')
    ap.add_argument('--limit', type=int, default=0, help='read only the first N lines')
    ap.add_argument('--steps', type=int, default=50, help='most Newton steps')
    args = ap.parse_args()
    cells, lines, digest = read(args.data, args.limit)
    print(f'data: {lines} lines, sha256 {digest}, {len(cells)} cells')
    p, _ = fit(cells, args.steps)
    ll_m, ll_c, br_m, br_c, freq, n = quality(p, cells)
    print('parameters: a = {:.2f} + {:.2f} x + {:.2f} x^2, b = {:.2f} + {:.2f} x + {:.2f} x^2'.format(*p))
    print(f'positions {n}: W {freq[0]:.3f} D {freq[1]:.3f} L {freq[2]:.3f}')
    print(f'log-loss: model {ll_m:.4f}, constant {ll_c:.4f}')
    print(f'Brier:    model {br_m:.4f}, constant {br_c:.4f}')
    print('material  score  positions  predicted W/D/L  observed W/D/L')
    for m_low, m_high, s, count, pred, obs in table(p, cells):
        print(f'{m_low:>3}-{m_high:<3} {s:>6} {count:>10}  {pred[0]:>4} {pred[1]:>4} {pred[2]:>4}    '
              f'{obs[0]:>4} {obs[1]:>4} {obs[2]:>4}')


if __name__ == '__main__':
    main()
