// Stands, for client/core only, in place of the header every Qt OpenGL Widgets header
// includes first (see client/CMakeLists.txt). No include guard: every
// inclusion stops the compile.
#error "client/core links no widgets: a unit reaches a Qt OpenGL Widgets header; windows and the browser engine belong in client/gui"
