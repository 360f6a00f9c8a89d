-- Creates the GUI test's session: stereo tracks with the names given (comma
-- separated), each carrying the plug-in with the parameters given on the
-- command line set, and prints for each the IDs the session file's plug-in
-- window entry needs.
--   ardour7-lua session_gui.lua DIR NAME PLUGIN TRACK[,TRACK...] [IDX=VALUE...]
local dir, name, plugin, tracks = arg[1], arg[2], arg[3], arg[4]
local s = create_session(dir, name, 48000)
assert(s, "create_session failed")
local made = {}
for track in tracks:gmatch("[^,]+") do
  local l = s:new_audio_track(2, 2, nil, 1, track, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  assert(l:size() == 1, "track not created")
  local t = l:front()
  local p = ARDOUR.LuaAPI.new_plugin(s, plugin, ARDOUR.PluginType.VST3, "")
  assert(not p:isnil(), "plug-in " .. plugin .. " not found")
  assert(t:add_processor_by_index(p, 0, nil, true) == 0, "add_processor failed")
  for i = 5, #arg do
    local idx, v = arg[i]:match("^(%d+)=(.+)$")
    assert(idx, "bad parameter argument " .. arg[i])
    assert(ARDOUR.LuaAPI.set_processor_param(p, tonumber(idx), tonumber(v)), "set_processor_param " .. arg[i])
  end
  made[#made + 1] = {track, t, p}
end
-- Parameters set from the host reach the processor only in a later process
-- call; let a few run so the saved chunk holds them.
ARDOUR.LuaAPI.wait_for_process_callback(20, 2000)
for _, m in ipairs(made) do
  print("IDS " .. m[1] .. " " .. m[2]:to_stateful():id():to_s() .. " " .. m[3]:to_stateful():id():to_s())
end
s:save_state("", false, false, false, false, false)
close_session()
print("SESSION-GUI-OK")
