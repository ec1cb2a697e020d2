#include "letters/queue.h"

void EraseSpentQueue() {}
