/*
 * Hands the process over to vd::run, which ends it itself.
 */
#include "lib.hpp"

int main() { vd::run(); }
