#include "app/Run.h"

void Run() {}
