# The Material Icons font of Debian's fonts-material-design-icons-iconfont, copied into the
# application's resources together with its list of code points, so that a build carries its icons
# wherever it runs. Defines tavelo_icon_resources(<out-var>).
find_file(MATERIAL_ICONS_TTF MaterialIcons-Regular.ttf
  PATHS /usr/share/fonts/truetype/material-design-icons-iconfont REQUIRED NO_DEFAULT_PATH)
find_file(MATERIAL_ICONS_CODEPOINTS _variables.scss
  PATHS /usr/share/fonts-material-design-icons-iconfont/scss REQUIRED NO_DEFAULT_PATH)

function(tavelo_icon_resources out)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
  configure_file(${MATERIAL_ICONS_TTF} ${dir}/MaterialIcons-Regular.ttf COPYONLY)
  configure_file(${MATERIAL_ICONS_CODEPOINTS} ${dir}/codepoints.scss COPYONLY)
  file(WRITE ${dir}/icons.qrc.in [=[<!DOCTYPE RCC>
<RCC version="1.0">
  <qresource prefix="/icons">
    <file>MaterialIcons-Regular.ttf</file>
    <file>codepoints.scss</file>
  </qresource>
</RCC>
]=])
  configure_file(${dir}/icons.qrc.in ${dir}/icons.qrc COPYONLY)
  qt_add_resources(resources ${dir}/icons.qrc)
  set(${out} ${resources} PARENT_SCOPE)
endfunction()
