// getInstance is found by name in the running program and in the shared library.
#include "channel/IVDPC.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using GetInstanceFunction = vanduProcClient::IVDPC* (*)();

TEST(Export, the_program_exports_getInstance_and_it_returns_one_endpoint_for_the_process)
{
    const auto pFunction = reinterpret_cast<GetInstanceFunction>(dlsym(RTLD_DEFAULT, "getInstance"));
    ASSERT_NE(pFunction, nullptr) << dlerror();
    vanduProcClient::IVDPC* pEndpoint = pFunction();
    ASSERT_NE(pEndpoint, nullptr);
    EXPECT_EQ(pFunction(), pEndpoint);
}

TEST(Export, the_shared_library_exports_getInstance)
{
    void* pLibrary = dlopen(VANDUCHANNEL_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(pLibrary, nullptr) << dlerror();
    const auto pFunction = reinterpret_cast<GetInstanceFunction>(dlsym(pLibrary, "getInstance"));
    ASSERT_NE(pFunction, nullptr) << dlerror();
    EXPECT_NE(pFunction(), nullptr);
    // Left loaded: the endpoint it made lives until the process ends.
}
