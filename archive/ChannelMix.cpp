/*
 * Turns a channel layout into a matrix of weights once, then mixes frames with it. SpeakersOf
 * names the speaker of each source channel, from the channel map or else from the channel count,
 * and the constructor of TChannelMix uses that list to fill Matrix. Apply only reads the matrix,
 * so one object serves frame after frame. The speakers matter only when channels are reduced to
 * one or two; other cases copy, repeat or average.
 */
#include "archive/ChannelMix.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qv {

namespace {

constexpr float MinusThreeDb = 0.70710678f;

// Folds libsndfile's positions into the few that the mix weighs: top left and right count as
// surrounds, fronts off centre as plain left or right. A position not listed gives Unknown, which
// makes SpeakersOf drop the whole map.
ESpeaker SpeakerOfMap(int role) {
    switch (role) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        return ESpeaker::Left;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        return ESpeaker::Right;
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
        return ESpeaker::Centre;
    case SF_CHANNEL_MAP_LFE:
        return ESpeaker::Lfe;
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        return ESpeaker::LeftSurround;
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        return ESpeaker::RightSurround;
    case SF_CHANNEL_MAP_REAR_CENTER:
    case SF_CHANNEL_MAP_TOP_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
        return ESpeaker::CentreSurround;
    default:
        return ESpeaker::Unknown;
    }
}

// The weights of a speaker in the left and the right side of a stereo mix, before scaling.
void StereoWeights(ESpeaker speaker, float& left, float& right) {
    left = right = 0;
    switch (speaker) {
    case ESpeaker::Left:
        left = 1;
        break;
    case ESpeaker::Right:
        right = 1;
        break;
    case ESpeaker::Centre:
        left = right = MinusThreeDb;
        break;
    case ESpeaker::LeftSurround:
        left = MinusThreeDb;
        break;
    case ESpeaker::RightSurround:
        right = MinusThreeDb;
        break;
    case ESpeaker::CentreSurround:
        left = right = 0.5f;
        break;
    case ESpeaker::Lfe:
    case ESpeaker::Unknown:
        break;
    }
}

} // namespace

std::vector<ESpeaker> SpeakersOf(int channels, const std::vector<int>& map, bool vorbisOrder) {
    using S = ESpeaker;
    std::vector<ESpeaker> speakers;
    if (static_cast<int>(map.size()) == channels) {
        for (int role : map) {
            speakers.push_back(SpeakerOfMap(role));
        }
        // One unknown role spoils the map, since that channel would get no weight and vanish from
        // the mix. Six channels then fall back to the fixed 5.1 order; four give an empty list,
        // and so the average.
        if (std::find(speakers.begin(), speakers.end(), S::Unknown) == speakers.end()) {
            return speakers;
        }
        speakers.clear();
    }
    switch (channels) {
    case 1:
        return {S::Centre};
    case 2:
        return {S::Left, S::Right};
    case 6:
        if (vorbisOrder) {
            return {S::Left, S::Centre, S::Right, S::LeftSurround, S::RightSurround, S::Lfe};
        }
        return {S::Left, S::Right, S::Centre, S::Lfe, S::LeftSurround, S::RightSurround};
    default:
        return {};
    }
}

TChannelMix::TChannelMix(int from, int to, const std::vector<ESpeaker>& speakers)
    : From(from), To(to), Matrix(static_cast<std::size_t>(from * to), 0.0f) {
    const auto at = [&](int target, int source) -> float& {
        return Matrix[static_cast<std::size_t>(target * From + source)];
    };
    if (from == to) {
        for (int c = 0; c < to; ++c) {
            at(c, c) = 1;
        }
        return;
    }
    if (from < to) {
        // Fewer channels are repeated: mono into every channel, stereo into left and right.
        for (int c = 0; c < to; ++c) {
            // From 2 to 6 channels, targets 0, 2 and 4 take the left and 1, 3 and 5 the right.
            at(c, c % from) = 1;
        }
        return;
    }
    // StereoWeights knows two sides only, so 6 to 4 channels is averaged even when the layout is
    // known.
    const bool known = static_cast<int>(speakers.size()) == from && to <= 2;
    if (!known) {
        // The average: every source channel alike, into every target channel.
        for (int c = 0; c < to; ++c) {
            for (int s = 0; s < from; ++s) {
                at(c, s) = 1.0f / static_cast<float>(from);
            }
        }
        return;
    }
    std::vector<float> left(static_cast<std::size_t>(from));
    std::vector<float> right(static_cast<std::size_t>(from));
    for (int s = 0; s < from; ++s) {
        StereoWeights(speakers[static_cast<std::size_t>(s)], left[static_cast<std::size_t>(s)],
                      right[static_cast<std::size_t>(s)]);
    }
    for (int s = 0; s < from; ++s) {
        const auto i = static_cast<std::size_t>(s);
        if (to == 1) {
            // Half the sum of both sides: a left channel gets 0.5, the centre 0.7071.
            at(0, s) = (left[i] + right[i]) / 2;
        } else {
            at(0, s) = left[i];
            at(1, s) = right[i];
        }
    }
    // Scaled so that the largest sum of weights is 1: full-scale sources cannot clip.
    float largest = 0;
    // Both rows share one divisor, which keeps the balance of left and right. For 5.1 to stereo
    // each side sums to 1 + 0.7071 + 0.7071 = 2.4142, so left ends at about 0.414, centre and
    // surround at 0.293.
    for (int c = 0; c < to; ++c) {
        float sum = 0;
        for (int s = 0; s < from; ++s) {
            sum += at(c, s);
        }
        largest = std::max(largest, sum);
    }
    // Zero when every source channel is the LFE; the weights then stay zero and the output is
    // silent.
    if (largest > 0) {
        for (float& weight : Matrix) {
            weight /= largest;
        }
    }
}

void TChannelMix::Apply(const float* in, float* out) const {
    if (From == To) {
        std::copy(in, in + From, out);
        return;
    }
    // With two or more targets, in and out must be separate buffers: out[0] is written before the
    // next row reads in again.
    const float* row = Matrix.data();
    for (int c = 0; c < To; ++c, row += From) {
        float sum = 0;
        for (int s = 0; s < From; ++s) {
            sum += row[s] * in[s];
        }
        out[c] = sum;
    }
}

} // namespace qv
