# What `cmake --install build --prefix P` puts where:
#   P/include/tonalis/     the public headers
#   P/lib/                 libTonalis.so.1.0.0 (with libTonalis.so.1 and
#                          libTonalis.so), libSonbay.so and the stand-ins
#                          beside it, where libTonalis.so looks for them
#   P/lib/pkgconfig/       tonalis.pc
#   P/lib/cmake/Tonalis/   the package: find_package(Tonalis) gives
#                          Tonalis::Tonalis (and Tonalis::Sonbay)
#   P/bin/tonalis          the host, which finds the libraries in ../lib
include(CMakePackageConfigHelpers)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tonalis DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(TARGETS Tonalis Sonbay EXPORT TonalisTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The stand-ins are loaded by name from the libraries' folder only.
install(TARGETS Attrion Pavorel Q740x Dorvex ${TN_CODEC_STANDINS}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS tonalis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The pkg-config file finds the prefix from its own place, so the installed
# tree may be moved or installed under another prefix than configured.
file(RELATIVE_PATH TN_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TN_PC_TO_PREFIX "${TN_PC_TO_PREFIX}")
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(TN_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  set(TN_PC_PREFIX "\${pcfiledir}/${TN_PC_TO_PREFIX}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tonalis.pc.in ${PROJECT_BINARY_DIR}/tonalis.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tonalis.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(TN_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tonalis)
install(EXPORT TonalisTargets NAMESPACE Tonalis:: DESTINATION ${TN_CMAKE_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TonalisConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TonalisConfig.cmake INSTALL_DESTINATION ${TN_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TonalisConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TonalisConfig.cmake ${PROJECT_BINARY_DIR}/TonalisConfigVersion.cmake
  DESTINATION ${TN_CMAKE_PACKAGE_DIR})
