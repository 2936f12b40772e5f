// Main-menu choice "Collect results": downloads every contestant's unit, resets it for the next
// contest, ranks the pilots, writes the results file and saves the contest file.
#pragma once

#include <cstdint>

void CollectResults();

// The pilot list under the message band while contestant c is asked for: running hits made for
// everyone, hits against for the pilots already passed.
void DrawCollectionTable(int16_t contestant);

// The short list of names and hits made drawn after each collected unit.
void DrawCollectionProgress();
