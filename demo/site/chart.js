// A candlestick chart on a canvas, drawn from the fake daily bars. Kept
// dependency-free so the demo works with no network at all.
"use strict";

var Chart = (function () {
  function draw(canvas, bars) {
    var ratio = window.devicePixelRatio || 1;
    var width = canvas.clientWidth, height = canvas.clientHeight;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    var g = canvas.getContext("2d");
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, width, height);

    var axis = 64, volumeHeight = Math.round(height * 0.18), pad = 10;
    var priceHeight = height - volumeHeight - pad * 3;
    var hi = -Infinity, lo = Infinity, vmax = 0;
    bars.forEach(function (b) { hi = Math.max(hi, b.h); lo = Math.min(lo, b.l); vmax = Math.max(vmax, b.v); });
    var span = (hi - lo) || 1;
    var step = (width - axis - pad) / bars.length;
    var y = function (p) { return pad + (hi - p) / span * priceHeight; };

    // Grid and price labels.
    g.strokeStyle = "rgba(127,139,171,0.18)";
    g.fillStyle = "#7f8bab";
    g.font = "11px system-ui, sans-serif";
    g.lineWidth = 1;
    for (var i = 0; i <= 4; i++) {
      var price = lo + span * i / 4;
      var gy = Math.round(y(price)) + 0.5;
      g.beginPath(); g.moveTo(0, gy); g.lineTo(width - axis, gy); g.stroke();
      g.fillText(price.toFixed(2), width - axis + 6, gy + 4);
    }

    bars.forEach(function (b, n) {
      var x = n * step + step / 2;
      var up = b.c >= b.o;
      g.strokeStyle = g.fillStyle = up ? "#00d26a" : "#ff4d5e";
      g.beginPath(); g.moveTo(x, y(b.h)); g.lineTo(x, y(b.l)); g.stroke();
      var top = y(Math.max(b.o, b.c)), body = Math.max(1, Math.abs(y(b.o) - y(b.c)));
      g.fillRect(x - step * 0.35, top, step * 0.7, body);
      var vh = b.v / vmax * volumeHeight;
      g.globalAlpha = 0.35;
      g.fillRect(x - step * 0.35, height - pad - vh, step * 0.7, vh);
      g.globalAlpha = 1;
    });

    // The last price, marked on the axis as trading terminals do.
    var last = bars[bars.length - 1].c;
    g.fillStyle = "#00ff5a";
    g.fillRect(width - axis, y(last) - 8, axis, 16);
    g.fillStyle = "#0d1733";
    g.fillText(last.toFixed(2), width - axis + 6, y(last) + 4);
  }

  return { draw: draw };
})();
