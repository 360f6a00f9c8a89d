# The JSON writer shared by the tools and the moduleinfo generator.
lil_test(tool_json_test SOURCES tool_json_test.cpp LIBS lil_json LABELS tools)
