#pragma once

#include <QtGlobal>

// Whether this process could take this many more bytes of memory now, without touching them:
// its address-space limit leaves room for them, and the system has them to give without taking
// memory from other programs. A guess for work that cannot survive running out of memory half
// way, made just before it starts.
bool canTakeMemory(qint64 bytes);
