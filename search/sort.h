// Ordering of parallel move lists, highest first.
#pragma once

// Selection: place i takes the first strictly greatest entry of i..n-1, for
// the first `places` places. greater(a, b) compares entries a and b,
// swap(a, b) exchanges them in every array of the list.
template <class Greater, class Swap>
void select_sort(int n, int places, Greater greater, Swap swap) {
    for (int i = 0; i < places && i < n; i++) {
        int best = i;
        for (int j = i + 1; j < n; j++)
            if (greater(j, best)) best = j;
        if (best != i) swap(i, best);
    }
}
