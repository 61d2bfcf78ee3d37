-- Draws one frame (a panel and a line of text) and quits after presenting it.
function love.draw()
  love.graphics.setColor(0.2, 0.4, 0.8)
  love.graphics.rectangle("fill", 100, 100, 240, 120)
  love.graphics.setColor(1, 1, 1)
  love.graphics.print("first frame", 120, 150)
  love.event.quit()
end
