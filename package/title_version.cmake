# cmake -DSOURCE=PAGE -DOUTPUT=FILE -DVERSION=V -P title_version.cmake:
# writes the man page PAGE to FILE with the version in its title line
# (.TH ... "assemble V") set to V.
file(READ ${SOURCE} text)
string(REGEX REPLACE "(\n|^)(\\.TH [^\n]*\"assemble )[^\"\n]*\"" "\\1\\2${VERSION}\"" text "${text}")
file(WRITE ${OUTPUT} "${text}")
