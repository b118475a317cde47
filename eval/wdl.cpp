// The win/draw/loss model; its numbers come from tune/wdl/fit.py.
#include "eval/wdl.h"

#include <algorithm>
#include <cmath>

namespace {

// material x = clamp(m, LOW, HIGH) / NORM; middle a(x) and slope b(x) of the curve
constexpr int MATERIAL_LOW = 10, MATERIAL_HIGH = 78;
constexpr double MATERIAL_NORM = 58;
constexpr double A[3] = {599.61, -644.00, 240.65};
constexpr double B[3] = {219.00, -84.25, 35.04};

// per mille of the chance that the side scoring s wins
double win_chance(double s, double a, double b) { return 1000 / (1 + std::exp((a - s) / b)); }

}  // namespace

int wdl_material(const POSITION& pos) {
    return pos.man_c[wpawn] + pos.man_c[bpawn] + 3 * (pos.man_c[wknight] + pos.man_c[bknight]) +
           3 * (pos.man_c[wbishop] + pos.man_c[bbishop]) + 5 * (pos.man_c[wrook] + pos.man_c[brook]) +
           9 * (pos.man_c[wqueen] + pos.man_c[bqueen]);
}

WDL wdl_of(int score, int material) {
    const double x = double(std::clamp(material, MATERIAL_LOW, MATERIAL_HIGH)) / MATERIAL_NORM;
    const double a = A[0] + A[1] * x + A[2] * x * x;
    const double b = B[0] + B[1] * x + B[2] * x * x;
    int win = int(std::lround(win_chance(score, a, b)));
    int loss = int(std::lround(win_chance(-score, a, b)));
    // both rounded up past the whole: the likelier one gives way, alike for s and -s
    if (win + loss > 1000) {
        if (win > loss) win = 1000 - loss;
        else loss = 1000 - win;
    }
    return {win, 1000 - win - loss, loss};
}
