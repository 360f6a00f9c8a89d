-- Creates a test session: the source tracks named in TRACKS, some carrying
-- the plug-in, and one recording track per source track ("Rec" + its name)
-- whose inputs take that track's outputs. Sets the parameters named on the
-- command line and saves.
--   ardour7-lua session_create.lua DIR NAME PLUGIN TRACKS [TRACK:IDX=VALUE...]
-- TRACKS: comma-separated NAME:CHANNELS, with ":plugin" added for a track
-- that carries the plug-in (e.g. "Mono:1:plugin,MonoRef:1").
-- PLUGIN "-" adds no plug-in (checks the harness alone).
local dir, name, plugin, tracks = arg[1], arg[2], arg[3], arg[4]
local s = create_session(dir, name, 48000)
assert(s, "create_session failed")

local function track(ins, tname)
  local l = s:new_audio_track(ins, 2, nil, 1, tname, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  assert(l:size() == 1, "track " .. tname .. " not created")
  return l:front()
end

local sources = {}
for spec in tracks:gmatch("[^,]+") do
  local tn, ch, with = spec:match("^(%w+):(%d)(:?%a*)$")
  assert(tn and (with == "" or with == ":plugin"), "bad track " .. spec)
  sources[#sources + 1] = { tn, tonumber(ch), with == ":plugin" }
end
assert(#sources > 0, "no tracks")
for _, d in ipairs(sources) do
  local t = track(d[2], d[1])
  -- Strict I/O (the GUI's default): a mono track stays mono through the
  -- plug-in, so it and its reference meet the same panner.
  t:set_strict_io(true)
  if d[3] and plugin ~= "-" then
    local p = ARDOUR.LuaAPI.new_plugin(s, plugin, ARDOUR.PluginType.VST3, "")
    assert(not p:isnil(), "plug-in " .. plugin .. " not found")
    assert(t:add_processor_by_index(p, 0, nil, true) == 0, "add_processor failed on " .. d[1])
    for i = 5, #arg do
      local tn, idx, v = arg[i]:match("^(%w+):(%d+)=(.+)$")
      assert(tn, "bad parameter argument " .. arg[i])
      if tn == d[1] then
        assert(ARDOUR.LuaAPI.set_processor_param(p, tonumber(idx), tonumber(v)),
               "set_processor_param " .. arg[i] .. " refused")
      end
    end
    print("PLUGIN " .. d[1] .. " " .. p:display_name())
  end
  local r = track(2, "Rec" .. d[1])
  r:input():disconnect_all(nil)
  for c = 0, 1 do
    assert(r:input():audio(c):connect(t:output():audio(c):name()) == 0, "connect failed")
  end
end

-- Parameters set from the host reach the processor only in a later process
-- call; let a few run so the saved chunk holds them.
ARDOUR.LuaAPI.wait_for_process_callback(20, 2000)
s:save_state("", false, false, false, false, false)
close_session()
print("SESSION-CREATE-OK")
