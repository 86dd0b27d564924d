// The map page of trackview. The viewer calls the global functions below with
// string arguments: clear, add, center, showNodes, hideNodes, setStroke, and
// setTiles for the tile source from its settings (an empty one: no tiles) with
// the words of the notice shown while there are none, in the viewer's language.
(function () {
  'use strict';
  var map = L.map('map', { zoomControl: true, attributionControl: true }).setView([30, 114], 3);
  L.control.scale({ imperial: false }).addTo(map);

  var stroke = { color: '#00ff00', weight: 4 };
  var points = [];
  var line = L.polyline([], stroke).addTo(map);
  var nodes = L.layerGroup();
  var tiles = null;

  function number(text, fallback) {
    var v = parseFloat(text);
    return isFinite(v) ? v : fallback;
  }

  window.clear = function () {
    points = [];
    line.setLatLngs([]);
    nodes.clearLayers();
  };

  window.add = function (lon, lat, time, speed) {
    var p = L.latLng(number(lat, 0), number(lon, 0));
    points.push(p);
    line.addLatLng(p);
    var marker = L.circleMarker(p, { radius: 3, color: stroke.color, weight: 1, fillOpacity: 0.8 });
    // Shown as text only: the texts come from the track file.
    var tip = document.createElement('span');
    tip.textContent = String(time) + ' ' + String(speed);
    marker.bindTooltip(tip);
    nodes.addLayer(marker);
  };

  window.center = function () {
    map.invalidateSize(false);  // the view may have changed size since the page loaded
    if (points.length === 1) map.setView(points[0], 16);
    else if (points.length > 1) map.fitBounds(line.getBounds(), { padding: [16, 16] });
  };

  window.showNodes = function () { if (!map.hasLayer(nodes)) nodes.addTo(map); };
  window.hideNodes = function () { if (map.hasLayer(nodes)) map.removeLayer(nodes); };

  window.setStroke = function (colour, width) {
    if (/^#[0-9a-fA-F]{6}$/.test(String(colour))) stroke.color = String(colour);
    var w = parseInt(width, 10);
    if (w >= 1 && w <= 100) stroke.weight = w;
    line.setStyle(stroke);
  };

  // A short notice on the map while it has no tiles to show: none configured,
  // or the server does not answer. The track and its scale draw all the same.
  var notice = L.control({ position: 'topright' });
  var noticeText = '地图图块不可用';
  var noticeBox = null;
  notice.onAdd = function () {
    noticeBox = L.DomUtil.create('div', 'tiles-notice');
    noticeBox.textContent = noticeText;  // text only: it comes from outside the page
    return noticeBox;
  };
  var noticeShown = false;
  function showNotice(show) {
    if (show === noticeShown) return;
    if (show) notice.addTo(map); else notice.remove();
    noticeShown = show;
  }
  var tileWait = null;

  window.setTiles = function (url, text) {
    if (text) {
      noticeText = String(text);
      if (noticeBox) noticeBox.textContent = noticeText;
    }
    if (tiles) { map.removeLayer(tiles); tiles = null; }
    if (tileWait) { clearTimeout(tileWait); tileWait = null; }
    url = String(url);
    if (!/^https:\/\//.test(url)) { showNotice(true); return; }
    showNotice(false);
    var loaded = false;
    tiles = L.tileLayer(url, { maxZoom: 19, attribution: '&copy; OpenStreetMap' });
    tiles.on('tileload', function () { loaded = true; showNotice(false); });
    tiles.on('tileerror', function () { if (!loaded) showNotice(true); });
    tiles.addTo(map);
    // A server that takes no call at all never reports an error.
    tileWait = setTimeout(function () { if (!loaded) showNotice(true); }, 10000);
  };

  // For checks from the viewer's side.
  window.pointCount = function () { return points.length; };
  window.nodesShown = function () { return map.hasLayer(nodes); };
  window.zoomLevel = function () { return map.getZoom(); };
  window.tilesNoticeShown = function () { return noticeShown; };
  window.tilesNoticeText = function () { return noticeShown && noticeBox ? noticeBox.textContent : ''; };
})();
