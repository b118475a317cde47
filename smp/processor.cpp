#include "smp/processor.h"
