# Sondrix::Version: the header SondrixVersion.h with the version of project(), so the programs,
# the manual pages and the package all carry the same one.
configure_file(${CMAKE_CURRENT_LIST_DIR}/SondrixVersion.h.in
               ${PROJECT_BINARY_DIR}/generated/SondrixVersion.h @ONLY)
add_library(sondrix_version INTERFACE)
target_include_directories(sondrix_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
add_library(Sondrix::Version ALIAS sondrix_version)
