# cmake -DOUTPUT=<file> -DPARTS=<a;b;...> -P AssembleDatabase.cmake
# Joins the clause files into the installed format database, written whole to a
# temporary file first so that a reader never sees half of it.
set(text "")
foreach(part ${PARTS})
  file(READ ${part} piece)
  string(APPEND text "${piece}")
endforeach()
file(WRITE ${OUTPUT}.tmp "${text}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
