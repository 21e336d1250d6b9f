# The program's version, shared by the Linux build and the Windows cross build.
set(VINDREL_VERSION 1.0.1)
set(VINDREL_BUILD_NUMBER 2 CACHE STRING "Build number reported by the program")
