# Writes SOURCE as TARGET in DOS text: every line ending in CR LF, @VERSION@ filled in.
cmake_minimum_required(VERSION 3.20)
file(READ ${SOURCE} text)
string(CONFIGURE "${text}" text @ONLY)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TARGET} "${text}")
