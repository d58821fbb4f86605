// The stand-in libVLC's record, once the player has loaded it.

#include "VlcTestSupport.h"

#include <dlfcn.h>

FakeVlcState* VlcTest::fakeVlc()
{
    using Accessor = FakeVlcState* (*)();
    auto accessor = reinterpret_cast<Accessor> (dlsym (RTLD_DEFAULT, "fakevlc_state"));
    return accessor != nullptr ? accessor() : nullptr;
}
