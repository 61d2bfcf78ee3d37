-- The comparison game: the window the game executable opens, default modules.
function love.conf(t)
  t.window.title = "first frame"
  t.window.width = 1024
  t.window.height = 768
end
