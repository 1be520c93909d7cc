# Writes SOURCE as TARGET in DOS text: every line ending in CR LF, @VERSION@ filled in.
file(READ ${SOURCE} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
file(WRITE ${TARGET} "${text}")
