// Main-menu choices "View hits data" and "Clear hits data".
#pragma once

void ViewHits();
void ClearHits();
