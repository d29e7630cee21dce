# The executable's resources: the icon group 32512 (PNG images), linked into quillvane only.
target_sources(quillvane PRIVATE ${CMAKE_SOURCE_DIR}/src/resources.cpp)
foreach(size 16 24 32 48 64 256)
  qv_embed(quillvane icon_${size}_png ${CMAKE_SOURCE_DIR}/icons/icon-${size}.png)
endforeach()
