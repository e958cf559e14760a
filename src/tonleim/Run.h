// The run: summary and join of the inputs into the output.
#pragma once

void Run();
