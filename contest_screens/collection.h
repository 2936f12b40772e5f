// Main-menu choice "Collect results": downloads every contestant's unit, resets it for the next
// contest, ranks the pilots, writes the results file and saves the contest file.
#pragma once

#include <cstdint>

#include "link/unit_link.h"

namespace contest_screens {

void CollectResults(unit_link::UnitLink& link);

// The pilot list under the message band while contestant c is asked for: running hits made for
// everyone, hits against for the pilots already passed.
void DrawCollectionTable(int16_t contestant);

// The short list of names and hits made drawn after each collected unit.
void DrawCollectionProgress();

// A collection journal is in the folder: a collection was stopped before its end and is taken
// up again by the next "Collect results".
bool CollectionUnfinished();

// What "New pilot list", "Add to pilot list" and "Change contest rules" do first: while a
// collection is unfinished they would change the list or the rules under it, so they are
// refused with a band that sends the user to "Collect results". True when refused.
bool RefuseWhileCollectionUnfinished();

}  // namespace contest_screens
