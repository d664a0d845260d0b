# Writes the description and the dependency list beside a freshly built module.
get_filename_component(dir ${MODULE} DIRECTORY)
get_filename_component(name ${MODULE} NAME)
get_filename_component(base ${MODULE} NAME_WE)
file(SHA256 ${MODULE} digest)
file(WRITE ${dir}/${base}.OCA
"; Description of the grid control module
[MSFlexGridLib.MSFlexGrid]
Module=${name}
Interface=perechen.FlexGrid/2
Factory=CreateFlexGrid
SHA256=${digest}
")
file(WRITE ${dir}/${base}.DEP
"# Shared libraries ${name} needs, with the version it was built against
libQt6Widgets.so.6 ${QT_VERSION}
libQt6Gui.so.6 ${QT_VERSION}
libQt6Core.so.6 ${QT_VERSION}
")
