// Export marking of the command library; everything not marked stays inside libwatbase.so.
#pragma once

#if defined(WATBASE_BUILDING)
#define WATBASE_API __attribute__((visibility("default")))
#else
#define WATBASE_API __attribute__((visibility("default")))
#endif
