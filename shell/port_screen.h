// Main-menu choice "Change PC-Kestrix Interface port".
#pragma once

void SelectPrinterPort();
