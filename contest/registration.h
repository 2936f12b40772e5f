// Main-menu choices "New pilot list" and "Add to pilot list": registering units into a contest.
#pragma once

void NewPilotList();
void AddToPilotList();
