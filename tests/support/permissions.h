// Root passes by the permission bits of files and directories; dropping the
// capabilities that let it do so makes a read-only or unreadable file hold
// for this thread too, while the guard lives. Does nothing for other users.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class TWithoutDacOverride {
public:
    TWithoutDacOverride()
    {
        if (geteuid() != 0)
            return;
        FHeader.version = _LINUX_CAPABILITY_VERSION_3;
        FHeader.pid = 0;
        if (syscall(SYS_capget, &FHeader, FSaved) != 0)
            return;
        __user_cap_data_struct Data[2] = { FSaved[0], FSaved[1] };
        Data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        FDropped = syscall(SYS_capset, &FHeader, Data) == 0;
    }
    ~TWithoutDacOverride()
    {
        if (FDropped)
            syscall(SYS_capset, &FHeader, FSaved);
    }
    TWithoutDacOverride(const TWithoutDacOverride&) = delete;
    TWithoutDacOverride& operator=(const TWithoutDacOverride&) = delete;

private:
    __user_cap_header_struct FHeader {};
    __user_cap_data_struct FSaved[2] {};
    bool FDropped = false;
};
