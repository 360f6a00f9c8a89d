-- A session for the editor CPU benchmark: one stereo track with our plug-in
-- and a third-party one, printing both processors' IDs for the plug-in
-- window entries.
--   ardour7-lua editor_cpu.lua DIR NAME OURS OTHER
local dir, name, ours, other = arg[1], arg[2], arg[3], arg[4]
local s = create_session(dir, name, 48000)
assert(s, "create_session failed")
local l = s:new_audio_track(2, 2, nil, 1, "Bass", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local t = l:front()
local ids = {}
for i, plugin in ipairs({ours, other}) do
  local p = ARDOUR.LuaAPI.new_plugin(s, plugin, ARDOUR.PluginType.VST3, "")
  assert(not p:isnil(), "plug-in " .. plugin .. " not found")
  assert(t:add_processor_by_index(p, i - 1, nil, true) == 0, "add_processor failed")
  ids[#ids + 1] = p:to_stateful():id():to_s()
end
ARDOUR.LuaAPI.wait_for_process_callback(20, 2000)
print("IDS " .. t:to_stateful():id():to_s() .. " " .. ids[1] .. " " .. ids[2])
s:save_state("", false, false, false, false, false)
close_session()
print("SESSION-OK")
