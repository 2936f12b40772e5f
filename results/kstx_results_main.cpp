/*
 * Passes board::Serve into RunResults, whose result becomes the exit code.
 */
#include "board/board_cli.h"
#include "results/results_cli.h"

int main(int argc, char** argv) {
  return results::RunResults(argc, argv, &board::Serve);
}
