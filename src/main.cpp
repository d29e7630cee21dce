/*
 * Entry point: hands control to qv::run, which is declared never to return.
 */
#include "src/lib/run.h"

int main() { qv::run(); }
