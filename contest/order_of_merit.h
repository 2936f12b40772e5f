// The order of merit: ranks the pilots of the last collection who were not omitted. More hits
// made is better; then fewer hits against; then less ammunition used; a full tie goes to the
// lower pilot number.
#pragma once

// Works on CurrentContest. Afterwards OmittedCount is the number of omitted pilots among 1 to
// PilotCount, each of them holds place 32, the others hold places 1 to PilotCount - OmittedCount
// once each, and PlacedFlags is 1 for every pilot of the list.
void OrderOfMerit();
