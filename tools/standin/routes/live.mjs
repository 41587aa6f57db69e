// The live event stream: GET /api/notifications/stream with a bearer token answers text/event-stream and
// stays open; every event is written and flushed at once, a ":" comment keeps the connection alive.
// Events come from an accepted move ("zug" to the opponent), from a message sent ("nachricht" to its recipient), from a change of the board settings
// ("board-settings") and from the control endpoint:
//
//   POST /__standin/live {to, type, gameId, triggeredBy, data}  one game event to a member (nick or id);
//                                                               triggeredBy "opponent" names the other player
//   POST /__standin/live {to, event: "board-settings", data}    another event name, data as written
//   POST /__standin/live {close: true}                          ends every open stream
//   POST /__standin/live {keepAlive: ms}                        keep-alive interval, 0 switches it off
//   GET  /__standin/live                                        open streams and every event sent

import { readBody, sendError, sendJson } from '../http.mjs';
import { onSignal } from '../signals.mjs';
import { memberById, memberByNick, membersOf } from './demo-members.mjs';
import { opponentIn } from './games.mjs';
import { requireMember } from './oauth.mjs';

const KEEP_ALIVE = 15000;

function liveState(state) {
  state.live ??= { keepAlive: KEEP_ALIVE, streams: new Set(), sent: [], nextStream: 1, nextEvent: 1 };
  return state.live;
}

/** Forgets the events sent and the keep-alive setting; open streams stay open. */
export function reset(state) {
  const live = liveState(state);
  live.sent = [];
  live.keepAlive = KEEP_ALIVE;
  for (const s of live.streams) armKeepAlive(live, s);
}

function memberOf(state, who) {
  if (who === undefined || who === null || who === '') return null;
  if (typeof who === 'number' || /^\d+$/.test(String(who))) return memberById(state, Number(who));
  return memberByNick(state, who);
}

function armKeepAlive(live, stream) {
  clearInterval(stream.timer);
  stream.timer = live.keepAlive > 0 ? setInterval(() => stream.res.write(':\n\n'), live.keepAlive) : null;
  stream.timer?.unref?.();
}

/** Writes one event to every open stream of the member; answers how many streams it reached. */
export function sendLive(state, memberId, name, data) {
  const live = liveState(state);
  const text = `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`;
  let reached = 0;
  for (const stream of live.streams) {
    if (stream.member !== memberId) continue;
    stream.res.write(text);
    reached += 1;
  }
  live.sent.push({ to: memberId, name, data, streams: reached, at: Date.now() });
  return reached;
}

function gameEvent(live, { type, gameId = null, triggeredBy = null, data = null, role = null }) {
  return {
    id: live.nextEvent++,
    type: String(type),
    gameId: gameId === null || gameId === undefined || gameId === '' ? null : Number(gameId),
    triggeredBy,
    source: 'standin',
    data,
    createdAt: new Date().toISOString(),
    role,
  };
}

function summary(live, state) {
  return {
    keepAlive: live.keepAlive,
    streams: [...live.streams].map((s) => ({ id: s.id, member: memberById(state, s.member)?.nick ?? null, openedAt: s.openedAt })),
    sent: live.sent.map((e) => ({ ...e, to: memberById(state, e.to)?.nick ?? e.to })),
  };
}

export function register(api, ctx) {
  const live = liveState(ctx.state);
  membersOf(ctx.state);

  onSignal(ctx.state, 'move', ({ gameId, by, to }) => {
    sendLive(ctx.state, to, 'game-event', gameEvent(live, { type: 'zug', gameId, triggeredBy: by }));
  });
  onSignal(ctx.state, 'message', ({ by, to }) => {
    sendLive(ctx.state, to, 'game-event', gameEvent(live, { type: 'nachricht', triggeredBy: by }));
  });
  onSignal(ctx.state, 'board-settings', ({ member, boardSettings }) => {
    sendLive(ctx.state, member, 'board-settings', boardSettings);
  });

  api.get('/api/notifications/stream', (req, res) => {
    const m = requireMember(req, res, ctx.state);
    if (!m) return;
    res.writeHead(200, {
      'Content-Type': 'text/event-stream; charset=utf-8',
      'Cache-Control': 'no-store',
      Connection: 'keep-alive',
      'X-Accel-Buffering': 'no',
    });
    res.socket?.setNoDelay(true);
    res.flushHeaders();
    const stream = { id: live.nextStream++, member: m.id, res, openedAt: Date.now(), timer: null };
    live.streams.add(stream);
    armKeepAlive(live, stream);
    const end = () => {
      clearInterval(stream.timer);
      live.streams.delete(stream);
    };
    res.on('close', end);
    req.on('close', end);
  });

  api.get('/__standin/live', (req, res) => sendJson(res, 200, summary(live, ctx.state)));

  api.post('/__standin/live', async (req, res) => {
    const body = await readBody(req);
    if (!body || typeof body !== 'object') return sendError(res, 400, 'invalid_request', 'body must be a JSON object');
    if (body.keepAlive !== undefined) {
      const ms = Number(body.keepAlive);
      if (!Number.isInteger(ms) || ms < 0) return sendError(res, 400, 'invalid_request', 'keepAlive must be whole ms');
      live.keepAlive = ms;
      for (const s of live.streams) armKeepAlive(live, s);
    }
    if (body.close === true) {
      for (const s of [...live.streams]) s.res.end();
      return sendJson(res, 200, { closed: true });
    }
    if (body.to === undefined) return sendJson(res, 200, summary(live, ctx.state));
    const to = memberOf(ctx.state, body.to);
    if (!to) return sendError(res, 404, 'member_not_found', 'No demo member ' + String(body.to));
    const name = typeof body.event === 'string' && body.event !== '' ? body.event : 'game-event';
    let data;
    if (name === 'game-event') {
      if (typeof body.type !== 'string' || body.type === '') return sendError(res, 400, 'invalid_request', 'type is required');
      // "opponent": the other player of the game, else another demo member.
      const by =
        body.triggeredBy === 'opponent'
          ? memberById(ctx.state, opponentIn(ctx.state, body.gameId, to.id)) ??
            membersOf(ctx.state).find((x) => x.id !== to.id && !x.external)
          : memberOf(ctx.state, body.triggeredBy);
      const triggeredBy = by ? by.id : (body.triggeredBy ?? null);
      data = gameEvent(live, { ...body, triggeredBy });
    } else {
      data = body.data ?? {};
    }
    const streams = sendLive(ctx.state, to.id, name, data);
    return sendJson(res, 200, { sent: data, streams });
  });
}
