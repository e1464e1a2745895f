// A memory figure of this process from /proc/self/status, in kB: Field is
// "VmRSS" (resident now) or "VmHWM" (its peak); -1 when it cannot be read.
#pragma once

#include <fstream>
#include <string>

inline long ProcStatusKb(const std::string& Field)
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind(Field + ":", 0) == 0)
            return std::stol(Line.substr(Field.size() + 1));
    return -1;
}
