// grimtok.let, the queue of addresses that still have to get the letters
// about a dead area.
#pragma once

// Erases grimtok.let when no address is left in it.
void EraseSpentQueue();
