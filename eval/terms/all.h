// The term lists of every area, in the order term_list() gives them.
// Read only by eval/terms.h and eval/terms.cpp, with the TERM_ forms defined.
#include "eval/terms/material.h"
#include "eval/terms/trapped.h"
#include "eval/terms/pieces.h"
#include "eval/terms/pawns.h"
#include "eval/terms/king.h"
#include "eval/terms/scaling.h"
